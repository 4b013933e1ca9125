# SPDX-License-Identifier: GPL-3.0-or-later
# Reading a 100 000-passage book with the Jet reader (bench/README.md).
add_executable(bench_jet_read ${CMAKE_CURRENT_LIST_DIR}/bench_jet_read.cpp)
target_link_libraries(bench_jet_read PRIVATE velmor_store benchmark::benchmark)
target_compile_definitions(bench_jet_read PRIVATE VELMOR_DB="$<TARGET_FILE:velmor-db>")
add_dependencies(bench_jet_read velmor-db)
