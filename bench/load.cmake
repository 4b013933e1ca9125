# SPDX-License-Identifier: GPL-3.0-or-later
# Loading a book of 100 000 passages built by velmor-db (bench/README.md).
add_executable(bench_load ${CMAKE_CURRENT_LIST_DIR}/bench_load.cpp)
target_link_libraries(bench_load PRIVATE velmor_store benchmark::benchmark)
target_compile_definitions(bench_load PRIVATE VELMOR_DB_PATH="$<TARGET_FILE:velmor-db>")
add_dependencies(bench_load velmor-db)
