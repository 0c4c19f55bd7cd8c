"""The evaluation example: games spread over a Dask cluster of two worker processes give the
scores and recordings one process gives.

Run by ctest with the module's folder on PYTHONPATH and the program's path in ZORBLING_PROGRAM.
"""
import importlib.util
import json
import os
import subprocess
import tempfile
import unittest

from distributed import Client, LocalCluster

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
PROGRAM = os.environ.get("ZORBLING_PROGRAM", "build/zorbling")

found = importlib.util.spec_from_file_location("evaluate", os.path.join(EXAMPLES, "evaluate.py"))
evaluate = importlib.util.module_from_spec(found)
found.loader.exec_module(evaluate)


class Evaluation(unittest.TestCase):
    def setUp(self):
        # The workers import the example as the tasks name it, from its folder.
        self.path = os.environ.get("PYTHONPATH")
        os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [EXAMPLES, self.path]))

    def tearDown(self):
        if self.path is None:
            del os.environ["PYTHONPATH"]
        else:
            os.environ["PYTHONPATH"] = self.path

    def test_two_worker_processes_give_what_one_process_gives(self):
        # 23 seeds in batches of 5: the last batch is filled up, and its extra games dropped.
        seeds = list(range(300, 323))
        settings = evaluate.Settings(batch=5, frameskip=4, record=True)
        here = evaluate.in_process(seeds, settings)
        self.assertEqual([seed for seed, _, _, _ in here], seeds)
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            self.assertEqual(len(client.scheduler_info()["workers"]), 2)
            spread = evaluate.on_dask(client, seeds, settings)
        self.assertEqual(spread, here)
        self.assertGreater(len({score for _, score, _, _ in here}), 1)
        # A recording replays with the score it came back with.
        seed, score, passes, recording = here[-1]
        with tempfile.NamedTemporaryFile("w", suffix=".zs", delete=False) as f:
            f.write(recording)
        try:
            done = subprocess.run([PROGRAM, "--headless", "--script", f.name],
                                  capture_output=True, text=True, timeout=120)
        finally:
            os.unlink(f.name)
        self.assertEqual(done.returncode, 0, done.stderr)
        state = [l for l in recording.splitlines() if l.startswith("expect state ")][-1]
        self.assertEqual(json.loads(state[len("expect state "):])["Score"], score)


if __name__ == "__main__":
    unittest.main()
