# SPDX-License-Identifier: GPL-3.0-or-later
# The passage store without its loading: the rules, the table and the recordset,
# also compiled into the criterion fuzzer (fuzz/criteria.cmake). The loading,
# the one part that knows the Jet reader, is passage_loader.cpp.
set(velmor_passage_sources
  ${CMAKE_CURRENT_LIST_DIR}/passages.h ${CMAKE_CURRENT_LIST_DIR}/passages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/passage_table.h ${CMAKE_CURRENT_LIST_DIR}/passage_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recordset.h ${CMAKE_CURRENT_LIST_DIR}/recordset.cpp)
