# SPDX-License-Identifier: GPL-3.0-or-later
# Drawing pages in the real main window, offscreen (bench/README.md).
add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/bench_render.cpp)
target_link_libraries(bench_render PRIVATE velmor_reader velmor_jetwriter benchmark::benchmark)
