# Sourced by the scripts: Open MPI refuses root without these, so they are set for root only.
if [ "$(id -u)" -eq 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
# A closed standard input makes mpirun wait for ever; give it /dev/null instead.
if ! { : 9<&0; } 2>/dev/null; then exec </dev/null; fi
