# cmake -P socket_origin_test.cmake: the socket origins derived from service origins.
include(${CMAKE_CURRENT_LIST_DIR}/socket_origin.cmake)

set(failures 0)
# service origin | its socket origin ("" for none)
foreach(row
    "http://127.0.0.1:8787|ws://127.0.0.1:8787"
    "https://calendar.example.cn|wss://calendar.example.cn"
    "HTTPS://Calendar.Example.cn:8443|wss://Calendar.Example.cn:8443"
    "http://[::1]:9000|ws://[::1]:9000"
    "ftp://files.example.cn|"
    "ws://127.0.0.1:8787|"
    "https|")
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} origin)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${row}" ${after} -1 expected)
  tessaly_socket_origin(actual "${origin}")
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${origin}: expected '${expected}', got '${actual}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} socket origin(s) wrong")
endif()
