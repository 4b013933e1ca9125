# The settings file's INI reader and writer fuzzer, with ini_file.cpp compiled into
# the target so that it carries libFuzzer's coverage instrumentation.
add_executable(fuzz_ini_file ${CMAKE_CURRENT_LIST_DIR}/fuzz_ini_file.cpp
                             ${PROJECT_SOURCE_DIR}/app/ini_file.cpp)
target_include_directories(fuzz_ini_file PRIVATE ${PROJECT_SOURCE_DIR}/app)
target_compile_options(fuzz_ini_file PRIVATE -fsanitize=fuzzer,address,undefined
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(fuzz_ini_file PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_ini_file PRIVATE Qt6::Core)
