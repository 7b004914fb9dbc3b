# Outside addresses are fixed when the program is built; nothing at run time changes them.
# The loopback profile points every address at this machine for the end-to-end tests.
set(QV_ENDPOINTS_PROFILE "release" CACHE STRING "Endpoint profile: release or loopback")
