// An empty translation unit for subsystem folders that hold no module yet.
