#!/usr/bin/env python3
"""Export benchmarks through the command harness.

Builds the workloads from the sample PDFs (the W1 documents are exported by
the harness itself from distinct copies of the paper), runs each through
build/sheafmill-harness several times under /usr/bin/time -v and prints the
median time of the export command, the median time of the whole run, and the
peak memory against the size of the input (goal: at most twice, for all but
the form workloads, whose input is a few kilobytes).

  W1  three different 560-page documents (40 distinct copies of
      tracemonkey.pdf each), every page of the three exported into one file
  W2  one of them exported whole and unchanged
  W3  W1 with a redaction on every tenth page and a text box on every page
  W4  two documents of scanned pages (one large image each, 260 pages and
      about 166 MB per document, made from generated noise), every page of
      both exported into one file with every second page turned
  W5  one page drawing a 2 x 2 image with a 30000 x 4000 soft mask 40 times,
      a region over the left of the page and half of its height (some
      drawings wholly covered, some cut by its edges), exported whole
  W6  a form of a hundred text fields on four pages, each filled with an
      English sentence of its own, exported whole
  W7  the same form, each field filled with a Chinese sentence of its own
      (drawn in an installed font embedded as a subset); when both run, the
      ratio of W7's export time to W6's is printed (goal: at most 2)
  W8  one page of a map drawn as 60000 paths (filled blocks, and roads
      stroked as lines and curves), a region over a corner of it (some paths
      wholly covered, some cut by its edges), exported whole

With --compare OTHER, a second build of the harness (an older version, say)
runs the same work, the two alternating run by run, and the ratio of the
medians is printed.

With --build-only, only the workload documents are built (for the page
benchmark in ui/bench, which opens w1-1.pdf); the harness that puts them
together is --harness, by default the project's build/sheafmill-harness.

usage: bench.py --harness build/sheafmill-harness --corpus ../shared/corpus
                [--work build/bench] [--runs 5] [--only W1,W2,W3]
                [--compare other/sheafmill-harness]
       bench.py --build-only --corpus ../shared/corpus [--work build/bench]
                [--harness build/sheafmill-harness]
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

COPIES = 40  # of tracemonkey.pdf in each W1 document
DOCUMENTS = 3
SCANS = 2  # W4 documents
SCAN_PAGES = 260
SCAN_SIDE = 800  # pixels of each page's grey image
MASK_WIDTH, MASK_HEIGHT = 30000, 4000  # of the W5 soft mask
MASK_DRAWINGS = 40


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def page_count(path):
    return int(run(["qpdf", "--show-npages", path]).stdout)


def distinct_copy(qdf_bytes, index, out_path, work):
    """One copy of the paper whose every page content stream starts with a
    comment of its own, so no two copies share an object's bytes."""
    marked = re.sub(
        rb"(%% Contents for page (\d+)\n(?:%%[^\n]*\n)*\d+ 0 obj\n.*?\nstream\n)",
        lambda m: m.group(1) + b"% copy " + str(index).encode() + b" page " + m.group(2) + b"\n",
        qdf_bytes,
        flags=re.S,
    )
    if marked == qdf_bytes:
        sys.exit("bench: could not mark the content streams of the sample")
    raw = os.path.join(work, "marked.qdf.pdf")
    with open(raw, "wb") as f:
        f.write(marked)
    fixed = os.path.join(work, "marked.fixed.pdf")
    with open(fixed, "wb") as f:
        subprocess.run(["fix-qdf", raw], check=True, stdout=f)
    # Written again without QDF's layout: streams compressed, as a real file has them.
    run(["qpdf", "--compress-streams=y", "--object-streams=preserve", fixed, out_path])


def export_whole(harness, inputs, output, work):
    """Exports every page of the inputs, in order, into one file with the
    harness, which writes the output only once the whole export succeeded."""
    sources = [{"id": f"c{i + 1}", "path": p} for i, p in enumerate(inputs)]
    pages = [{"sourceId": s["id"], "sourcePage": n}
             for s, p in zip(sources, inputs) for n in range(1, page_count(p) + 1)]
    requests = [read_request(p) for p in inputs] + [export_request(sources, pages, output)]
    lines = "".join(json.dumps(r) + "\n" for r in requests)
    proc = subprocess.run([harness], input=lines, capture_output=True, text=True, cwd=work)
    answers = proc.stdout.splitlines()
    failed = [a for a in answers if not json.loads(a).get("ok")]
    if proc.returncode != 0 or len(answers) != len(requests) or failed:
        sys.exit(f"bench: the harness could not build {os.path.basename(output)}: "
                 + (failed[0] if failed else proc.stderr or proc.stdout))


def build_workloads(harness, corpus, work):
    sample = os.path.join(corpus, "tracemonkey.pdf")
    if not os.path.exists(sample):
        sys.exit("bench: no " + sample)
    docs = [os.path.join(work, f"w1-{d + 1}.pdf") for d in range(DOCUMENTS)]
    if all(os.path.exists(p) for p in docs):
        return docs
    copies_dir = os.path.join(work, "copies")
    os.makedirs(copies_dir, exist_ok=True)
    qdf = os.path.join(copies_dir, "sample.qdf.pdf")
    run(["qpdf", "--qdf", "--object-streams=disable", sample, qdf])
    with open(qdf, "rb") as f:
        qdf_bytes = f.read()
    for d, doc in enumerate(docs):
        copies = []
        for c in range(COPIES):
            index = d * COPIES + c + 1
            path = os.path.join(copies_dir, f"copy-{index}.pdf")
            distinct_copy(qdf_bytes, index, path, copies_dir)
            copies.append(path)
        export_whole(harness, copies, doc, work)
        print(f"built {os.path.basename(doc)}: {page_count(doc)} pages, "
              f"{os.path.getsize(doc) / 1e6:.1f} MB", flush=True)
    shutil.rmtree(copies_dir)
    return docs


class RawPdf:
    """A file written object by object (numbered from 1, the catalog first)
    with a classic cross-reference table."""

    def __init__(self):
        self.out = bytearray(b"%PDF-1.4\n")
        self.offsets = []

    def add(self, body, data=None):
        self.offsets.append(len(self.out))
        self.out.extend(f"{len(self.offsets)} 0 obj\n".encode() + body)
        if data is not None:
            self.out.extend(b"\nstream\n" + data + b"\nendstream")
        self.out.extend(b"\nendobj\n")

    def save(self, path):
        out, count = self.out, len(self.offsets) + 1
        xref = len(out)
        out.extend(f"xref\n0 {count}\n0000000000 65535 f \n".encode())
        for offset in self.offsets:
            out.extend(f"{offset:010d} 00000 n \n".encode())
        out.extend(f"trailer\n<< /Size {count} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode())
        with open(path + ".tmp", "wb") as f:
            f.write(out)
        os.replace(path + ".tmp", path)


def write_scanned_document(path, pages, seed):
    """A document whose every page shows one uncompressed grey image of
    noise, as a scanner without compression would give it."""
    import random
    rng = random.Random(seed)
    pdf = RawPdf()
    pdf.add(b"<< /Type /Catalog /Pages 2 0 R >>")
    kids = " ".join(f"{3 + 3 * i} 0 R" for i in range(pages))
    pdf.add(f"<< /Type /Pages /Count {pages} /Kids [{kids}] >>".encode())
    content = b"q 612 0 0 792 0 0 cm /Im0 Do Q"
    for i in range(pages):
        page, contents, image = 3 + 3 * i, 4 + 3 * i, 5 + 3 * i
        pdf.add(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {contents} 0 R "
                f"/Resources << /XObject << /Im0 {image} 0 R >> >> >>".encode())
        pdf.add(f"<< /Length {len(content)} >>".encode(), content)
        pixels = rng.randbytes(SCAN_SIDE * SCAN_SIDE)
        pdf.add(f"<< /Type /XObject /Subtype /Image /Width {SCAN_SIDE} /Height {SCAN_SIDE} "
                f"/ColorSpace /DeviceGray /BitsPerComponent 8 /Length {len(pixels)} >>".encode(), pixels)
    pdf.save(path)


def build_scans(work):
    scans = [os.path.join(work, f"w4-{d + 1}.pdf") for d in range(SCANS)]
    for d, scan in enumerate(scans):
        if not os.path.exists(scan):
            write_scanned_document(scan, SCAN_PAGES, d + 1)
            print(f"built {os.path.basename(scan)}: {SCAN_PAGES} pages, "
                  f"{os.path.getsize(scan) / 1e6:.1f} MB", flush=True)
    return scans


def write_masked_document(path):
    """One page drawing a 2 x 2 image with a large soft mask 40 times, in a
    grid of 4 x 10: the mask a band of grey steps, compressed as design
    programs leave it."""
    import zlib
    row = bytes(min(255, (x // 100) * 3) for x in range(MASK_WIDTH))
    compress = zlib.compressobj(6)
    mask = b"".join(compress.compress(row) for _ in range(MASK_HEIGHT)) + compress.flush()
    content = b"".join(
        f"q 140 0 0 18 {10 + 150 * (i % 4)} {20 + 75 * (i // 4)} cm /Im0 Do Q\n".encode()
        for i in range(MASK_DRAWINGS))
    pdf = RawPdf()
    pdf.add(b"<< /Type /Catalog /Pages 2 0 R >>")
    pdf.add(b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>")
    pdf.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /XObject << /Im0 5 0 R >> >> >>")
    pdf.add(f"<< /Length {len(content)} >>".encode(), content)
    pdf.add(b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
            b"/BitsPerComponent 8 /SMask 6 0 R /Length 12 >>", bytes([200, 30, 30] * 4))
    pdf.add(f"<< /Type /XObject /Subtype /Image /Width {MASK_WIDTH} /Height {MASK_HEIGHT} /ColorSpace /DeviceGray "
            f"/BitsPerComponent 8 /Filter /FlateDecode /Length {len(mask)} >>".encode(), mask)
    pdf.save(path)


def build_masked(work):
    path = os.path.join(work, "w5.pdf")
    if not os.path.exists(path):
        write_masked_document(path)
        print(f"built {os.path.basename(path)}: {os.path.getsize(path) / 1e3:.0f} KB", flush=True)
    return path


DRAWING_PATHS = 60000


def write_drawing_document(path):
    """One page of small paths in a grid, as maps and drawings are made:
    every second one a filled block, the others a road of a line and a curve
    stroked."""
    columns = 300
    content = bytearray(b"0.5 w\n")
    for i in range(DRAWING_PATHS):
        x, y = 6 + 2 * (i % columns), 6 + 3.9 * (i // columns)
        if i % 2:
            content.extend(f"{x:.2f} {y:.2f} 1.5 2.5 re f\n".encode())
        else:
            content.extend(f"{x:.2f} {y:.2f} m {x + 1:.2f} {y + 1:.2f} l {x + 1.5:.2f} {y + 3:.2f} "
                           f"{x + 0.5:.2f} {y + 2:.2f} {x + 2:.2f} {y + 3.5:.2f} c S\n".encode())
    pdf = RawPdf()
    pdf.add(b"<< /Type /Catalog /Pages 2 0 R >>")
    pdf.add(b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>")
    pdf.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
    pdf.add(f"<< /Length {len(content)} >>".encode(), bytes(content))
    pdf.save(path)


def build_drawing(work):
    path = os.path.join(work, "w8.pdf")
    if not os.path.exists(path):
        write_drawing_document(path)
        print(f"built {os.path.basename(path)}: {os.path.getsize(path) / 1e6:.1f} MB", flush=True)
    return path


FORM_FIELDS = 100
FORM_PAGES = 4


def write_form_document(path):
    """A form of text fields in rows on a few pages, whose default
    appearance names the standard Helvetica."""
    pdf = RawPdf()
    per_page = FORM_FIELDS // FORM_PAGES
    first_page = 6
    first_field = first_page + FORM_PAGES
    fields = " ".join(f"{first_field + i} 0 R" for i in range(FORM_FIELDS))
    pdf.add(b"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>")
    pages = " ".join(f"{first_page + p} 0 R" for p in range(FORM_PAGES))
    pdf.add(f"<< /Type /Pages /Count {FORM_PAGES} /Kids [{pages}] >>".encode())
    pdf.add(f"<< /Fields [{fields}] /DR << /Font << /Helv 4 0 R >> >> /DA (/Helv 10 Tf 0 g) >>".encode())
    pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    pdf.add(b"<< /Length 0 >>", b"")
    for p in range(FORM_PAGES):
        annots = " ".join(f"{first_field + p * per_page + i} 0 R" for i in range(per_page))
        pdf.add(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
                f"/Resources << >> /Annots [{annots}] >>".encode())
    for i in range(FORM_FIELDS):
        page, row = divmod(i, per_page)
        y = 760 - 30 * row
        pdf.add(f"<< /Type /Annot /Subtype /Widget /P {first_page + page} 0 R /Rect [36 {y - 22} 576 {y}] /F 4 "
                f"/FT /Tx /T (field{i + 1}) >>".encode())
    pdf.save(path)


def build_form(work):
    path = os.path.join(work, "w6.pdf")
    if not os.path.exists(path):
        write_form_document(path)
        print(f"built {os.path.basename(path)}: {FORM_FIELDS} fields", flush=True)
    return path


ENGLISH = ["the quick brown fox jumps over the lazy dog", "please write your name as it is in your passport",
           "the amount is due at the end of the month"]
CHINESE = ["敏捷的棕色狐狸跳过了那只懒狗", "请按护照上的写法填写您的姓名", "款项应在本月底之前付清"]


def form_values(sentences):
    return [{"id": f"field{i + 1}", "value": f"{i + 1}. {sentences[i % len(sentences)]}"}
            for i in range(FORM_FIELDS)]


def read_request(path):
    return {"cmd": "read_pdf_file", "args": {"path": path}}


def export_request(sources, pages, output, edits=None):
    return {"cmd": "export_document",
            "args": {"sources": sources, "pages": pages, "edits": edits or {}, "outputPath": output}}


def merged_turned(docs, counts):
    sources = [{"id": f"d{i + 1}", "path": d} for i, d in enumerate(docs)]
    pages = [{"sourceId": s["id"], "sourcePage": n, "rotate": 90 if n % 2 == 0 else 0}
             for s, count in zip(sources, counts) for n in range(1, count + 1)]
    return sources, pages


def workloads(docs, scans, masked, form, drawing, work):
    counts = [page_count(d) for d in docs]
    sources = [{"id": f"d{i + 1}", "path": d} for i, d in enumerate(docs)]
    all_pages = [{"sourceId": s["id"], "sourcePage": n}
                 for s, count in zip(sources, counts) for n in range(1, count + 1)]
    total = len(all_pages)
    text_boxes = [{"pageNumber": p, "x": 0.1, "y": 0.92, "w": 0.5, "h": 0.04,
                   "text": f"Page {p} of {total}", "fontSize": 12} for p in range(1, total + 1)]
    redactions = [{"pageNumber": p, "x": 0.0, "y": 0.0, "w": 1.0, "h": 0.12}
                  for p in range(1, total + 1) if p % 10 == 1]
    whole_first = [{"sourceId": "d1", "sourcePage": n} for n in range(1, counts[0] + 1)]
    out = os.path.join(work, "out.pdf")
    scan_sources, scan_pages = merged_turned(scans, [page_count(s) for s in scans])
    form_source = [{"id": "f", "path": form}]
    form_pages = [{"sourceId": "f", "sourcePage": n} for n in range(1, FORM_PAGES + 1)]
    return {
        "W1": (docs, [read_request(d) for d in docs] + [export_request(sources, all_pages, out)]),
        "W2": (docs[:1], [read_request(docs[0]), export_request(sources[:1], whole_first, out)]),
        "W3": (docs, [read_request(d) for d in docs] +
               [export_request(sources, all_pages, out,
                               {"textBoxes": text_boxes, "redactions": redactions})]),
        "W4": (scans, [read_request(s) for s in scans] + [export_request(scan_sources, scan_pages, out)]),
        # The region's right edge cuts the second column of drawings, its
        # lower edge the fifth row from the bottom.
        "W5": ([masked], [read_request(masked),
                          export_request([{"id": "m", "path": masked}], [{"sourceId": "m", "sourcePage": 1}], out,
                                         {"redactions": [{"pageNumber": 1, "x": 0.0, "y": 0.0,
                                                          "w": 0.4, "h": 0.585}]})]),
        "W6": ([form], [read_request(form),
                        export_request(form_source, form_pages, out, {"forms": form_values(ENGLISH)})]),
        "W7": ([form], [read_request(form),
                        export_request(form_source, form_pages, out, {"forms": form_values(CHINESE)})]),
        "W8": ([drawing], [read_request(drawing),
                           export_request([{"id": "m", "path": drawing}], [{"sourceId": "m", "sourcePage": 1}], out,
                                          {"redactions": [{"pageNumber": 1, "x": 0.1, "y": 0.5,
                                                           "w": 0.35, "h": 0.3}]})]),
    }


def parse_time_v(text):
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    return int(peak.group(1)) * 1024 if peak else None


def run_once(harness, requests_file, work):
    """Runs the harness on the request file; gives the export's seconds (from
    the answer before it to its own), the whole run's seconds and the peak
    resident memory in bytes."""
    time_log = os.path.join(work, "time.log")
    start = time.monotonic()
    with open(requests_file, "rb") as requests:
        proc = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_log, harness], stdin=requests,
                                stdout=subprocess.PIPE, cwd=work)
        stamps, answers = [], []
        for line in proc.stdout:
            stamps.append(time.monotonic())
            answers.append(line)
        proc.wait()
    whole = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit(f"bench: the harness exited with {proc.returncode}")
    for a in answers:
        answer = json.loads(a)
        if not answer.get("ok"):
            sys.exit("bench: a request failed: " + answer.get("error", a.decode()))
    with open(time_log) as f:
        peak = parse_time_v(f.read())
    export = stamps[-1] - stamps[-2]
    return export, whole, peak


def check_output(path):
    result = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    return result.returncode == 0 and "WARNING" not in result.stdout


# The form workloads' input is a few kilobytes, far below what the harness
# holds before it reads anything: their goal is time alone.
NO_MEMORY_GOAL = {"W6", "W7"}


def summary(name, label, results, size):
    export = statistics.median(r[0] for r in results)
    whole = statistics.median(r[1] for r in results)
    peak = statistics.median(r[2] for r in results)
    ratio = peak / size
    verdict = "no goal" if name in NO_MEMORY_GOAL else "ok" if ratio <= 2 else "over 2x"
    print(f"{name:<5}{label:<9}{export:>10.2f}{whole:>9.2f}{peak / 1e6:>10.1f}{size / 1e6:>10.1f}"
          f"{ratio:>9.2f}  {len(results)}  memory {verdict}", flush=True)
    return export, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                          "..", "build", "sheafmill-harness"))
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--work", default="build/bench")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="W1,W2,W3,W4,W5,W6,W7,W8")
    parser.add_argument("--compare")
    parser.add_argument("--build-only", action="store_true")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    harness = os.path.abspath(args.harness)
    if not os.path.exists(harness):
        parser.error(f"no command harness at {harness} (--harness)")
    if args.build_only:
        build_workloads(harness, os.path.abspath(args.corpus), work)
        return
    if not os.path.exists("/usr/bin/time"):
        sys.exit("bench: /usr/bin/time is missing (Debian package `time`)")
    harnesses = [("this", harness)]
    if args.compare:
        harnesses.append(("compare", os.path.abspath(args.compare)))

    docs = build_workloads(harness, os.path.abspath(args.corpus), work)
    loads = workloads(docs, build_scans(work), build_masked(work), build_form(work), build_drawing(work), work)
    print(f"{'load':<5}{'build':<9}{'export s':>10}{'run s':>9}{'peak MB':>10}{'input MB':>10}{'peak/in':>9}  runs")
    exports = {}
    for name in args.only.split(","):
        inputs, requests = loads[name]
        requests_file = os.path.join(work, f"{name}.jsonl")
        with open(requests_file, "w") as f:
            for r in requests:
                f.write(json.dumps(r) + "\n")
        results = {label: [] for label, _ in harnesses}
        for _ in range(args.runs):
            for label, harness in harnesses:
                results[label].append(run_once(harness, requests_file, work))
                if not check_output(os.path.join(work, "out.pdf")):
                    sys.exit(f"bench: {name}'s output from {harness} fails qpdf --check")
                os.remove(os.path.join(work, "out.pdf"))
        size = sum(os.path.getsize(p) for p in inputs)
        medians = {label: summary(name, label, results[label], size) for label, _ in harnesses}
        exports[name] = medians["this"][0]
        if args.compare:
            (t1, m1), (t2, m2) = medians["this"], medians["compare"]
            print(f"{name:<5}this/compare: time {t1 / t2:.2f}, peak memory {m1 / m2:.2f}", flush=True)
    if "W6" in exports and "W7" in exports:
        ratio = exports["W7"] / exports["W6"]
        print(f"W7/W6: export time {ratio:.2f} ({'ok' if ratio <= 2 else 'over 2x'})", flush=True)


if __name__ == "__main__":
    main()
