# SPDX-License-Identifier: GPL-3.0-or-later
# The Jet writer's sources, a layer of the format to a file as in the reader,
# also compiled into the damage fuzzer (fuzz/jet.cmake). They take the format's
# facts from the reader's store/jet_format.h.
set(velmor_jet_writer_sources
  ${CMAKE_CURRENT_LIST_DIR}/jet_writer.h ${CMAKE_CURRENT_LIST_DIR}/jet_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_write_format.h
  ${CMAKE_CURRENT_LIST_DIR}/jet_write_pages.h ${CMAKE_CURRENT_LIST_DIR}/jet_write_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_write_catalog.h ${CMAKE_CURRENT_LIST_DIR}/jet_write_catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_write_rows.h ${CMAKE_CURRENT_LIST_DIR}/jet_write_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jet_write_values.h ${CMAKE_CURRENT_LIST_DIR}/jet_write_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_table.h ${CMAKE_CURRENT_LIST_DIR}/book_table.cpp)
