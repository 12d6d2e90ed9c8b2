"""A program run for the lab's benchmarks, measured as it runs: its standard output, its CPU seconds
and its own peak resident memory."""
import os
import subprocess
import threading
import time


class MeasuredRun:
    def __init__(self, cmd, env):
        self.peak_kib = 0
        self.proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        threading.Thread(target=self._watch, daemon=True).start()

    def _watch(self):
        # The program's own peak: rusage would count the interpreter's pages held between fork and exec.
        while True:
            try:
                with open(f"/proc/{self.proc.pid}/status") as f:
                    hwm = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
                self.peak_kib = max(self.peak_kib, hwm)
            except (OSError, StopIteration):
                return
            time.sleep(0.2)

    def finish(self):
        """(standard output as text, CPU seconds, peak MiB) once the program has ended."""
        out = self.proc.stdout.read().decode()
        _, _, usage = os.wait4(self.proc.pid, 0)
        return out, usage.ru_utime + usage.ru_stime, self.peak_kib / 1024
