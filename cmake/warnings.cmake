# Every target of ours builds with the same warning set; CI presets turn them into errors.
function(byteowl_warnings target)
  # Only for the compilers: the resource compiler of the Windows build takes none of them.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall>
                                           $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>)
  if(BYTEOWL_WERROR)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
  endif()
endfunction()
