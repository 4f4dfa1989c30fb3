# Every target of ours builds with the same warning set; CI presets turn them into errors.
function(byteowl_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(BYTEOWL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
