# tessaly_socket_origin(OUT ORIGIN): the WebSocket form of an http or https origin (ws for http, wss
# for https, the authority as it is), or empty for any other scheme. socket_origin_test.cmake
# checks it.
function(tessaly_socket_origin out origin)
  set(socket "")
  if(origin MATCHES "^([A-Za-z]+)(://.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" scheme)
    if(scheme STREQUAL "https")
      set(socket "wss${CMAKE_MATCH_2}")
    elseif(scheme STREQUAL "http")
      set(socket "ws${CMAKE_MATCH_2}")
    endif()
  endif()
  set(${out} "${socket}" PARENT_SCOPE)
endfunction()
