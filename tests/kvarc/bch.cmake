byteowl_gtest(bch_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/kvarc/bch_test.cpp ${PROJECT_SOURCE_DIR}/tests/kvarc/rs16_test.cpp
  LIBS kvarc_bch)
