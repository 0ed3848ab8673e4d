#!/bin/bash
# membench on 3 hosts with 2 ranks each, the ranks started by Slurm itself (Slurm built with
# PMIx). Submit from the directory the result file should land in:  sbatch membench-srun.sbatch
# Without --kill-on-bad-exit, srun would keep the other tasks running when one dies, and rank 0
# would wait for its numbers for ever.
#SBATCH --job-name=membench
#SBATCH --nodes=3
#SBATCH --ntasks-per-node=2
srun --mpi=pmix --input=none --kill-on-bad-exit=1 "${MEMBENCH:-membench}"
