# SPDX-License-Identifier: GPL-3.0-or-later
# Finds on the recordset beside SQLite's scan of the same rows (bench/README.md).
find_package(SQLite3 REQUIRED)
add_executable(bench_find ${CMAKE_CURRENT_LIST_DIR}/bench_find.cpp)
target_link_libraries(bench_find PRIVATE velmor_store SQLite::SQLite3 benchmark::benchmark)
