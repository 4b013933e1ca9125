# SPDX-License-Identifier: GPL-3.0-or-later
# Loading and saving a 70 MB settings file beside copying it (bench/README.md).
add_executable(bench_settings ${CMAKE_CURRENT_LIST_DIR}/bench_settings.cpp)
target_link_libraries(bench_settings PRIVATE velmor_base benchmark::benchmark)
