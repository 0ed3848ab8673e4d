#!/bin/bash
# membench on 3 hosts with 2 ranks each, the ranks started by Slurm itself (Slurm built with
# PMIx). Submit from the directory the result file should land in:  sbatch membench-srun.sbatch
# Without --kill-on-bad-exit, srun would keep the other tasks running when one dies, and rank 0
# would wait for its numbers for ever.
#SBATCH --job-name=membench
#SBATCH --nodes=3
#SBATCH --ntasks-per-node=2
# The report goes to membench-<job id>.out, standard error (rank 0's progress lines) to a file
# of its own: in one file the two would interleave.
#SBATCH --output=%x-%j.out
#SBATCH --error=%x-%j.err
srun --mpi=pmix --input=none --kill-on-bad-exit=1 "${MEMBENCH:-membench}"
