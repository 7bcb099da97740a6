# Copies INPUT to OUTPUT with CR LF line ends, whatever line ends INPUT has (a checkout may
# have turned them into either form). Run with cmake -DINPUT=... -DOUTPUT=... -P crlf.cmake
if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
    message(FATAL_ERROR "crlf.cmake needs -DINPUT=<file> and -DOUTPUT=<file>")
endif()
file(READ "${INPUT}" content)
string(REPLACE "\r\n" "\n" content "${content}")
string(REPLACE "\n" "\r\n" content "${content}")
file(WRITE "${OUTPUT}" "${content}")
