# The criterion parser and LIKE matcher fuzzer. The store's rule sources are built
# into the target itself so that they carry libFuzzer's coverage instrumentation.
add_executable(fuzz_criteria ${CMAKE_CURRENT_LIST_DIR}/fuzz_criteria.cpp
                             ${PROJECT_SOURCE_DIR}/store/passages.cpp
                             ${PROJECT_SOURCE_DIR}/store/passage_table.cpp
                             ${PROJECT_SOURCE_DIR}/store/criteria.cpp
                             ${PROJECT_SOURCE_DIR}/store/recordset.cpp)
target_include_directories(fuzz_criteria PRIVATE ${PROJECT_SOURCE_DIR}/store)
target_compile_options(fuzz_criteria PRIVATE -fsanitize=fuzzer,address,undefined
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(fuzz_criteria PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_criteria PRIVATE Qt6::Core)
