# SPDX-License-Identifier: GPL-3.0-or-later
# The finds (store/find/): the criterion, its LIKE pattern, the folded search
# with a body per instruction set, the case-fold table, and the row finder.
# Also compiled into the criterion fuzzer (fuzz/criteria.cmake).
set(velmor_find_dir ${CMAKE_CURRENT_LIST_DIR}/find)
set(velmor_find_sources
  ${velmor_find_dir}/row_finder.h ${velmor_find_dir}/row_finder.cpp
  ${velmor_find_dir}/criterion.h ${velmor_find_dir}/criterion.cpp
  ${velmor_find_dir}/like_pattern.h ${velmor_find_dir}/like_pattern.cpp
  ${velmor_find_dir}/folded_search.h ${velmor_find_dir}/folded_search.cpp
  ${velmor_find_dir}/folded_search_bodies.h
  ${velmor_find_dir}/folded_search_portable.cpp ${velmor_find_dir}/folded_search_avx2.cpp
  ${velmor_find_dir}/case_fold.h ${velmor_find_dir}/case_fold.cpp)
