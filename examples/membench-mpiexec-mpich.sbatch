#!/bin/bash
# membench built for MPICH (-DKELVARY_MPI=mpich) on 3 hosts with 2 ranks each, started by
# MPICH's mpiexec (hydra) inside the allocation: it reads the hosts and the rank count from
# Slurm and starts its proxy on each host with srun, so no host file and no -n. Rank 0 waits for
# Enter at the end: /dev/null ends that wait at once. Submit:  sbatch membench-mpiexec-mpich.sbatch
#SBATCH --job-name=membench
#SBATCH --nodes=3
#SBATCH --ntasks-per-node=2
# The report goes to membench-<job id>.out, standard error (rank 0's progress lines) to a file
# of its own: in one file the two would interleave.
#SBATCH --output=%x-%j.out
#SBATCH --error=%x-%j.err
mpiexec.hydra -bind-to core "${MEMBENCH:-membench}" < /dev/null
