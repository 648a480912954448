# Project-wide warnings; CI turns them into errors.
function(vellasto_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VELLASTO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
