# The Jet reader fuzzer.
velmor_add_fuzzer(fuzz_jet_reader ${PROJECT_SOURCE_DIR}/store
                  ${CMAKE_CURRENT_LIST_DIR}/fuzz_jet_reader.cpp
                  ${PROJECT_SOURCE_DIR}/store/jet_reader.cpp)
