#!/usr/bin/env python3
"""The character formats another reader finds in a document, one run a line:
text, bold, italic, underline, strike-out (1 or 0), size in points, font
family and colour, separated by tabs.

  document_runs.py fodt FILE   a flat OpenDocument text the office suite wrote
  document_runs.py pdf FILE    a PDF, through the XML poppler's pdftohtml makes

In the office suite's file a character's format is its span's text style over
its paragraph's style, over that style's parents, over the default paragraph
style. In a PDF it is the embedded font: its name says the family, bold and
italic, and its colour is the text's; underlining and striking out are
drawn lines, found on the drawn page under and through each word.
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
STYLE = "urn:oasis:names:tc:opendocument:xmlns:style:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
FO = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
SVG = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"


def q(ns, name):
    return "{%s}%s" % (ns, name)


def emit(text, bold, italic, underline, strike, size, family, color):
    if text:
        print("\t".join([text, bold, italic, underline, strike, size, family, color]))


def fodt_runs(path):
    root = ET.parse(path).getroot()
    faces = {}
    for face in root.iter(q(STYLE, "font-face")):
        faces[face.get(q(STYLE, "name"))] = face.get(q(SVG, "font-family"), "").strip("'\"")
    # (family, name) -> (parent name, text properties)
    styles = {}
    default = {}
    for default_style in root.iter(q(STYLE, "default-style")):
        if default_style.get(q(STYLE, "family")) == "paragraph":
            props = default_style.find(q(STYLE, "text-properties"))
            default = dict(props.attrib) if props is not None else {}
    for style in root.iter(q(STYLE, "style")):
        props = style.find(q(STYLE, "text-properties"))
        styles[(style.get(q(STYLE, "family")), style.get(q(STYLE, "name")))] = (
            style.get(q(STYLE, "parent-style-name")), dict(props.attrib) if props is not None else {})

    def chain(family, name):
        merged, seen = {}, set()
        while name and (family, name) in styles and name not in seen:
            seen.add(name)
            parent, props = styles[(family, name)]
            merged = {**props, **merged}
            name = parent
        return merged

    def describe(props):
        weight = props.get(q(FO, "font-weight"), "normal")
        bold = weight == "bold" or (weight.isdigit() and int(weight) >= 600)
        italic = props.get(q(FO, "font-style"), "normal") in ("italic", "oblique")
        underline = props.get(q(STYLE, "text-underline-style"), "none") != "none"
        strike = props.get(q(STYLE, "text-line-through-style"), "none") != "none"
        size = props.get(q(FO, "font-size"), "")
        size = size[:-2] if size.endswith("pt") else "?"
        family = faces.get(props.get(q(STYLE, "font-name")), props.get(q(FO, "font-family"), "?").strip("'\""))
        # Without a colour of its own, text takes the window's: black.
        color = props.get(q(FO, "color"), "#000000")
        return ["1" if bold else "0", "1" if italic else "0", "1" if underline else "0",
                "1" if strike else "0", size, family, color]

    def walk(element, props):
        own = props
        name = element.get(q(TEXT, "style-name"))
        if element.tag in (q(TEXT, "p"), q(TEXT, "h")):
            own = {**props, **chain("paragraph", name)}
        elif element.tag == q(TEXT, "span"):
            own = {**props, **chain("text", name)}
        format = describe(own)
        if element.tag == q(TEXT, "s"):
            emit(" " * int(element.get(q(TEXT, "c"), "1")), *format)
        elif element.tag == q(TEXT, "tab"):
            emit(" ", *format)
        else:
            emit(element.text or "", *format)
        for child in element:
            walk(child, own)
            emit(child.tail or "", *format)

    body = root.find(q(OFFICE, "body"))
    for paragraph in body.iter():
        if paragraph.tag in (q(TEXT, "p"), q(TEXT, "h")):
            walk(paragraph, default)


# Twice the page's points: an underline at 11 points is a whole row of pixels.
DPI = 144


def drawn_lines(path):
    """For each word of the PDF, in reading order: the word, and whether a
    line runs under it and through it. The page is drawn in grey levels; a
    row of pixels dark over nine tenths of the word's width is a line, as no
    row of letters is. An underline lies below the middle of the word's box
    (which runs from the top of its letters to the bottom of its
    descenders, two points more here), a strike-out line around it."""
    words = []
    pages = int(re.search(rb"Pages:\s+(\d+)", subprocess.run(["pdfinfo", path], check=True,
                                                              capture_output=True).stdout).group(1))
    for page in range(1, pages + 1):
        drawn = subprocess.run(["pdftoppm", "-r", str(DPI), "-gray", "-f", str(page), "-l", str(page), path],
                               check=True, capture_output=True).stdout
        header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+\d+\s", drawn)
        width, height, pixels = int(header.group(1)), int(header.group(2)), drawn[header.end():]
        boxes = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), path, "-"],
                               check=True, capture_output=True).stdout.decode("utf-8")
        boxes = re.sub(r"<!DOCTYPE[^>]*>", "", boxes)
        for word in ET.fromstring(boxes).iter("{http://www.w3.org/1999/xhtml}word"):
            x0, y0, x1, y1 = (float(word.get(a)) * DPI / 72 for a in ("xMin", "yMin", "xMax", "yMax"))
            left, right, top, bottom = int(x0) + 1, int(x1) - 1, int(y0), min(int(y1 + 2 * DPI / 72), height)
            under = through = False
            for y in range(top, bottom):
                row = pixels[y * width + left:y * width + right]
                if row and sum(1 for p in row if p < 160) >= 0.9 * len(row):
                    if (y - top) / (bottom - top) > 0.6:
                        under = True
                    else:
                        through = True
            words.append((word.text or "", under, through))
    return words


STYLE_SUFFIX = re.compile(r"[-,]?(Bold|Italic|Oblique|Regular|Roman|Book|Medium)+$")


def pdf_runs(path):
    xml = subprocess.run(["pdftohtml", "-xml", "-i", "-q", "-stdout", "-zoom", "1", path],
                         check=True, capture_output=True).stdout
    root = ET.fromstring(xml)
    fonts = {}
    for spec in root.iter("fontspec"):
        name = spec.get("family").split("+", 1)[-1]
        style = STYLE_SUFFIX.search(name)
        style = style.group(0) if style else ""
        fonts[spec.get("id")] = ["1" if "Bold" in style else "0",
                                 "1" if ("Italic" in style or "Oblique" in style) else "0",
                                 "-", "-", spec.get("size"), name[:len(name) - len(style)], spec.get("color")]
    runs = []

    # pdftohtml joins the pieces of a line in one element, in its first
    # piece's font; the bold and italic faces of the others show as <b> and <i>.
    def walk(element, bold, italic, size, family, color):
        bold, italic = bold or element.tag == "b", italic or element.tag == "i"
        format = ["1" if bold else "0", "1" if italic else "0", "-", "-", size, family, color]
        runs.append((element.text or "", format))
        for child in element:
            walk(child, bold, italic, size, family, color)
            runs.append((child.tail or "", format))

    for page in root.iter("page"):
        for text in page.iter("text"):
            bold, italic, _, _, size, family, color = fonts[text.get("font")]
            walk(text, bold == "1", italic == "1", size, family, color)
    # Lines are told by word: where both tools read the same letters in the
    # same order, each letter takes its word's lines.
    letters = [(c, format) for text, format in runs for c in text if not c.isspace()]
    words = drawn_lines(path)
    if "".join(c for c, _ in letters) != "".join(w for w, _, _ in words).replace(" ", ""):
        sys.exit("pdftohtml and pdftotext read different letters")
    at = 0
    for word, under, through in words:
        for c in word:
            if c.isspace():
                continue
            format = list(letters[at][1])
            format[2], format[3] = "1" if under else "0", "1" if through else "0"
            emit(c, *format)
            at += 1


if __name__ == "__main__":
    {"fodt": fodt_runs, "pdf": pdf_runs}[sys.argv[1]](sys.argv[2])
