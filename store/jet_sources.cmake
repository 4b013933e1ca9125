# SPDX-License-Identifier: GPL-3.0-or-later
# The Jet reader's sources, also compiled into its fuzzer (fuzz/jet.cmake).
set(velmor_jet_sources
  ${CMAKE_CURRENT_LIST_DIR}/jet_reader.h ${CMAKE_CURRENT_LIST_DIR}/jet_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_format.h
  ${CMAKE_CURRENT_LIST_DIR}/file_names.h ${CMAKE_CURRENT_LIST_DIR}/file_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_file.h ${CMAKE_CURRENT_LIST_DIR}/jet_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_pages.h ${CMAKE_CURRENT_LIST_DIR}/jet_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_catalog.h ${CMAKE_CURRENT_LIST_DIR}/jet_catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_rows.h ${CMAKE_CURRENT_LIST_DIR}/jet_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_values.h ${CMAKE_CURRENT_LIST_DIR}/jet_values.cpp)
