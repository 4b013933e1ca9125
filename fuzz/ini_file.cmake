# SPDX-License-Identifier: GPL-3.0-or-later
# The settings file's INI reader and writer fuzzer.
velmor_add_fuzzer(fuzz_ini_file ${PROJECT_SOURCE_DIR}/app
                  ${CMAKE_CURRENT_LIST_DIR}/fuzz_ini_file.cpp ${PROJECT_SOURCE_DIR}/app/ini_file.cpp)
