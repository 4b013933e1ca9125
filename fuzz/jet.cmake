# The Jet reader fuzzer. The reader's source is built into the target itself so
# that it carries libFuzzer's coverage instrumentation.
include(${PROJECT_SOURCE_DIR}/store/jet_sources.cmake)
add_executable(fuzz_jet_reader ${CMAKE_CURRENT_LIST_DIR}/fuzz_jet_reader.cpp ${velmor_jet_sources})
target_include_directories(fuzz_jet_reader PRIVATE ${PROJECT_SOURCE_DIR}/store)
target_compile_options(fuzz_jet_reader PRIVATE -fsanitize=fuzzer,address,undefined
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(fuzz_jet_reader PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_jet_reader PRIVATE Qt6::Core)

# The damage fuzzer patches books the project's writer makes; the writer is
# built into it too.
add_executable(fuzz_jet_damage ${CMAKE_CURRENT_LIST_DIR}/fuzz_jet_damage.cpp ${velmor_jet_sources}
                               ${PROJECT_SOURCE_DIR}/tools/jet_writer.cpp)
target_include_directories(fuzz_jet_damage PRIVATE ${PROJECT_SOURCE_DIR}/store
                           ${PROJECT_SOURCE_DIR}/tools)
target_compile_options(fuzz_jet_damage PRIVATE -fsanitize=fuzzer,address,undefined
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(fuzz_jet_damage PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_jet_damage PRIVATE Qt6::Core)
