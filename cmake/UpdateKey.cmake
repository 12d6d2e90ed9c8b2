# The public key that signs version.txt, compiled in as the raw P-256 point (X then Y, 128 hex
# digits). Empty: the program accepts unsigned version files, as before signing existed.
set(ZELK_UPDATE_PUBKEY "" CACHE FILEPATH "PEM file with the ECDSA P-256 public key that signs version.txt")
set(ZELK_UPDATE_PUBKEY_HEX "")
if(ZELK_UPDATE_PUBKEY)
  find_program(ZELK_OPENSSL openssl REQUIRED)
  set(_der ${CMAKE_BINARY_DIR}/generated/update_pubkey.der)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
  execute_process(COMMAND ${ZELK_OPENSSL} pkey -pubin -in ${ZELK_UPDATE_PUBKEY} -outform DER -out ${_der}
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "ZELK_UPDATE_PUBKEY: cannot read ${ZELK_UPDATE_PUBKEY} as a public key: ${_err}")
  endif()
  file(READ ${_der} _hex HEX)
  # SubjectPublicKeyInfo of an uncompressed point on prime256v1: this fixed prefix, then X and Y.
  set(_prefix "3059301306072a8648ce3d020106082a8648ce3d03010703420004")
  string(LENGTH "${_hex}" _len)
  string(SUBSTRING "${_hex}" 0 54 _head)
  if(NOT _len EQUAL 182 OR NOT _head STREQUAL _prefix)
    message(FATAL_ERROR "ZELK_UPDATE_PUBKEY: ${ZELK_UPDATE_PUBKEY} is not an ECDSA P-256 public key")
  endif()
  string(SUBSTRING "${_hex}" 54 128 ZELK_UPDATE_PUBKEY_HEX)
endif()
