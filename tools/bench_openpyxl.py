#!/usr/bin/python3
"""Time openpyxl's read-only mode on a workbook, for comparison with workbook_bench:
reads every cell value of every sheet and prints CPU and wall seconds, cells/s
(by CPU time) and peak memory.

usage: bench_openpyxl.py FILE.xlsx
"""
import resource, sys, time

import openpyxl

def main():
    path = sys.argv[1]
    start = time.perf_counter()
    cpu_start = time.process_time()
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    cells = 0
    chars = 0
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            for v in row:
                cells += 1
                if v is not None:
                    chars += len(str(v))
    wb.close()
    secs = time.perf_counter() - start
    cpu = time.process_time() - cpu_start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print('openpyxl read-only: %s: %d cells in %.2f s CPU (%.2f s wall), %.0f cells/s, peak RSS %.0f MB' %
          (path, cells, cpu, secs, cells / cpu, peak))

if __name__ == '__main__':
    main()
