# -DVELLASTO_SANITIZE=address  -> AddressSanitizer + UndefinedBehaviorSanitizer
# -DVELLASTO_SANITIZE=thread   -> ThreadSanitizer
if(VELLASTO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VELLASTO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELLASTO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELLASTO_SANITIZE must be empty, 'address' or 'thread'")
endif()
