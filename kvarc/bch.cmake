# The archiver's codecs (BCH parity, the recovery record's Reed-Solomon code), a library of
# their own so their tests and benchmark link them.
add_library(kvarc_bch STATIC
  ${PROJECT_SOURCE_DIR}/kvarc/gf.cpp
  ${PROJECT_SOURCE_DIR}/kvarc/bch_code.cpp
  ${PROJECT_SOURCE_DIR}/kvarc/bch_blob.cpp
  ${PROJECT_SOURCE_DIR}/kvarc/rs16.cpp
)
target_include_directories(kvarc_bch PUBLIC ${PROJECT_SOURCE_DIR})
byteowl_warnings(kvarc_bch)
