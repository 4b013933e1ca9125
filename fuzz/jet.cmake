# SPDX-License-Identifier: GPL-3.0-or-later
# The Jet reader fuzzer.
include(${PROJECT_SOURCE_DIR}/store/jet_sources.cmake)
velmor_add_fuzzer(fuzz_jet_reader ${PROJECT_SOURCE_DIR}/store
                  ${CMAKE_CURRENT_LIST_DIR}/fuzz_jet_reader.cpp ${velmor_jet_sources})

# The damage fuzzer patches books the project's writer makes; the writer is
# built into it too.
include(${PROJECT_SOURCE_DIR}/tools/jet_writer_sources.cmake)
velmor_add_fuzzer(fuzz_jet_damage ${PROJECT_SOURCE_DIR}/store
                  ${CMAKE_CURRENT_LIST_DIR}/fuzz_jet_damage.cpp ${velmor_jet_sources}
                  ${velmor_jet_writer_sources})
target_include_directories(fuzz_jet_damage PRIVATE ${PROJECT_SOURCE_DIR}/tools)
