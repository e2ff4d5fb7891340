set(channel_frames_fuzz_LIBS zev_ipc)
