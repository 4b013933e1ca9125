# Whole-process start-up: the program's start-up sequence beside a bare Qt window.
add_executable(bench_startup_velmor ${CMAKE_CURRENT_LIST_DIR}/startup/velmor_first_page.cpp)
target_link_libraries(bench_startup_velmor PRIVATE velmor_startup)
add_executable(bench_startup_bare ${CMAKE_CURRENT_LIST_DIR}/startup/bare_window.cpp)
target_link_libraries(bench_startup_bare PRIVATE Qt6::Widgets)
