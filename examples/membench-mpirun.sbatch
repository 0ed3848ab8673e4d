#!/bin/bash
# membench on 3 hosts with 2 ranks each, started by Open MPI's mpirun inside the allocation: it
# reads the hosts and the rank count from Slurm, so no hostfile and no -n. Rank 0 waits for
# Enter at the end: /dev/null ends that wait at once. Submit:  sbatch membench-mpirun.sbatch
#SBATCH --job-name=membench
#SBATCH --nodes=3
#SBATCH --ntasks-per-node=2
# The report goes to membench-<job id>.out, standard error (rank 0's progress lines) to a file
# of its own: in one file the two would interleave.
#SBATCH --output=%x-%j.out
#SBATCH --error=%x-%j.err
mpirun --map-by core --bind-to core "${MEMBENCH:-membench}" < /dev/null
