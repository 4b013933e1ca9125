# The Jet reader fuzzer. The reader's source is built into the target itself so
# that it carries libFuzzer's coverage instrumentation.
include(${PROJECT_SOURCE_DIR}/store/jet_sources.cmake)
add_executable(fuzz_jet_reader ${CMAKE_CURRENT_LIST_DIR}/fuzz_jet_reader.cpp ${velmor_jet_sources})
target_include_directories(fuzz_jet_reader PRIVATE ${PROJECT_SOURCE_DIR}/store)
target_compile_options(fuzz_jet_reader PRIVATE -fsanitize=fuzzer,address,undefined
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(fuzz_jet_reader PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_jet_reader PRIVATE Qt6::Core)
