#!/usr/bin/python3
"""Every relative link of README.md and docs/ leads to a file of the checkout (and to a heading of it where the
link names one), and every chapter in docs/ can be reached from README.md. Links inside code are no links."""
import pathlib
import re
import sys
import urllib.parse

root = pathlib.Path(sys.argv[1]).resolve()
pages = [root / "README.md"] + sorted((root / "docs").rglob("*.md"))
link = re.compile(r"\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def prose(path):
    """The lines of a page outside code blocks, with inline code taken out, and their numbers."""
    fenced = False
    for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        # An indented block is code; a list item indented under another is not.
        if fenced or (line.startswith("    ") and not re.match(r"\s*([-*]|\d+\.) ", line)):
            continue
        yield number, re.sub(r"`[^`]*`", "", line)


def anchors(path):
    """The anchors GitHub gives the headings of a page."""
    seen = {}
    result = set()
    fenced = False
    for line in path.read_text(encoding="utf-8").split("\n"):
        if line.startswith("```"):
            fenced = not fenced
        if fenced or not re.match(r"#{1,6} ", line):
            continue
        slug = re.sub(r"[^\w\- ]", "", line.lstrip("#").strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


failures = []
reached = set()
for page in pages:
    for number, line in prose(page):
        for target in link.findall(line):
            if re.match(r"[a-z][a-z0-9+.-]*:", target) or target.startswith("//"):
                continue
            name, _, fragment = target.partition("#")
            dest = (page.parent / urllib.parse.unquote(name)).resolve() if name else page
            where = f"{page.relative_to(root)}:{number}: {target}"
            if root not in dest.parents and dest != root:
                failures.append(f"{where}: leads out of the checkout")
            elif not dest.exists():
                failures.append(f"{where}: {dest.relative_to(root)} does not exist")
            elif fragment and dest.suffix == ".md" and fragment not in anchors(dest):
                failures.append(f"{where}: no heading #{fragment} in {dest.relative_to(root)}")
            elif page == root / "README.md":
                reached.add(dest)

for chapter in pages[1:]:
    if chapter not in reached:
        failures.append(f"{chapter.relative_to(root)}: README.md links no such chapter")

print("\n".join(failures))
sys.exit(1 if failures else 0)
