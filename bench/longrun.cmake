# SPDX-License-Identifier: GPL-3.0-or-later
# Long runs: thousands of openings and closings of the secondary windows and
# page draws, with the process's memory sampled on the way (bench/README.md).
add_executable(bench_longrun ${CMAKE_CURRENT_LIST_DIR}/longrun/longrun.cpp)
target_link_libraries(bench_longrun PRIVATE velmor_startup Qt6::PrintSupport)
target_compile_definitions(bench_longrun PRIVATE VELMOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
