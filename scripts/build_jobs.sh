# How many compile jobs every build script runs at once: BKT_BUILD_JOBS when it
# is set (BKT_BUILD_JOBS=4 ./test on a shared machine), else one per core.
# Usage: source scripts/build_jobs.sh; cmake --build DIR -j "$BKT_BUILD_JOBS"
BKT_BUILD_JOBS=${BKT_BUILD_JOBS:-$(nproc)}
export BKT_BUILD_JOBS
