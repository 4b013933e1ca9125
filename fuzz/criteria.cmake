# SPDX-License-Identifier: GPL-3.0-or-later
# The criterion parser and LIKE matcher fuzzer, with the store's passage and
# find sources.
include(${PROJECT_SOURCE_DIR}/store/passage_sources.cmake)
include(${PROJECT_SOURCE_DIR}/store/find_sources.cmake)
velmor_add_fuzzer(fuzz_criteria ${PROJECT_SOURCE_DIR}/store
                  ${CMAKE_CURRENT_LIST_DIR}/fuzz_criteria.cpp
                  ${velmor_passage_sources} ${velmor_find_sources})
target_include_directories(fuzz_criteria PRIVATE ${velmor_find_dir})
