#!/bin/bash
# membench built for MPICH (-DKELVARY_MPI=mpich) on 3 hosts with 2 ranks each, the ranks started
# by Slurm itself through its PMI-2 plugin: MPICH speaks PMI-1 and PMI-2, not PMIx, and under
# --mpi=pmix every task would run as a job of its own. Submit:  sbatch membench-srun-mpich.sbatch
# Without --kill-on-bad-exit, srun would keep the other tasks running when one dies, and rank 0
# would wait for its numbers for ever.
#SBATCH --job-name=membench
#SBATCH --nodes=3
#SBATCH --ntasks-per-node=2
# The report goes to membench-<job id>.out, standard error (rank 0's progress lines) to a file
# of its own: in one file the two would interleave.
#SBATCH --output=%x-%j.out
#SBATCH --error=%x-%j.err
srun --mpi=pmi2 --input=none --kill-on-bad-exit=1 "${MEMBENCH:-membench}"
