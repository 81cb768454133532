/*
 * Writes a PDF out again with a bookmark tree and page thumbnails added. WritePdfWithOutline loads
 * the input, then nests the flat list of entries by level, using a stack of the nodes still open,
 * while Append links each new item to its parent and previous sibling. Thumbnails are attached
 * afterwards, independently of the outline, and the writer runs last. A std::exception from any of
 * these steps is rethrown as a runtime_error naming the output path.
 */
#include "modules/notes/pdf_outline.h"

// Use the library with std::shared_ptr throughout, as its newer releases do.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <stdexcept>

namespace vesora::notes {

namespace {

// One node of the outline tree being built.
struct TNode {
    QPDFObjectHandle Object;
    int Level = 0;
    int Children = 0;
    // Stays uninitialised until a first child is added; Append reads it only when Children is
    // above 0.
    QPDFObjectHandle Last;
};

// A QPDFObjectHandle copy refers to the same object, so changes to the by-value child reach the
// tree.
void Append(TNode& parent, QPDFObjectHandle child) {
    child.replaceKey("/Parent", parent.Object);
    if (parent.Children == 0) {
        parent.Object.replaceKey("/First", child);
    } else {
        parent.Last.replaceKey("/Next", child);
        child.replaceKey("/Prev", parent.Last);
    }
    parent.Last = child;
    ++parent.Children;
    parent.Object.replaceKey("/Last", child);
}

}  // namespace

void WritePdfWithOutline(const std::string& inPath, const std::string& outPath,
                         const std::vector<TPdfOutlineEntry>& outline, const std::vector<QImage>& thumbnails) {
    try {
        QPDF pdf;
        pdf.processFile(inPath.c_str());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (!outline.empty() && !pages.empty()) {
            QPDFObjectHandle root = pdf.getRoot();
            // Every node is kept here so that counts can be written at the end.
            std::vector<TNode> nodes;
            // One extra slot holds the root. The stack stores indexes into this vector, not
            // pointers.
            nodes.reserve(outline.size() + 1);
            QPDFObjectHandle top = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            top.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
            nodes.push_back({top, -1, 0, {}});
            std::vector<std::size_t> stack{0};
            for (const TPdfOutlineEntry& e : outline) {
                // Entries without a positive level count as 100, so they sit under the latest
                // heading of a lower level. Levels 1, 2, 0, 2 put the third entry under the
                // second; the fourth then pops both and lands under the first.
                int level = e.Level > 0 ? e.Level : 100;
                while (stack.size() > 1 && nodes[stack.back()].Level >= level) stack.pop_back();
                QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
                item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(e.Title.toStdString()));
                // Pages count from 0 here; an entry past the end leads to the last page. The check
                // for empty pages above keeps the upper bound from being -1.
                int page = std::clamp(e.Page, 0, int(pages.size()) - 1);
                item.replaceKey("/Dest", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                             pages[std::size_t(page)].getObjectHandle(),
                                             QPDFObjectHandle::newName("/Fit")}));
                Append(nodes[stack.back()], item);
                nodes.push_back({item, level, 0, {}});
                stack.push_back(nodes.size() - 1);
            }
            for (TNode& n : nodes)
                if (n.Children > 0) n.Object.replaceKey("/Count", QPDFObjectHandle::newInteger(n.Children));
            root.replaceKey("/Outlines", top);
            root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
        }
        for (std::size_t i = 0; i < pages.size() && i < thumbnails.size(); ++i) {
            // An 8-bit RGB picture, left unfiltered here: the writer
            // compresses it with the other streams.
            const QImage rgb = thumbnails[i].convertToFormat(QImage::Format_RGB888);
            // A null picture leaves its page without a thumbnail, and later pictures still match
            // their own pages.
            if (rgb.isNull()) continue;
            std::string samples;
            samples.reserve(std::size_t(rgb.width()) * 3 * std::size_t(rgb.height()));
            // QImage pads each row to a multiple of 4 bytes, so rows are copied singly without the
            // padding: a picture 5 pixels wide gives 15 bytes out of 16.
            for (int y = 0; y < rgb.height(); ++y)
                samples.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), std::size_t(rgb.width()) * 3);
            QPDFObjectHandle thumb = QPDFObjectHandle::newStream(&pdf, samples);
            QPDFObjectHandle dict = thumb.getDict();
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(rgb.width()));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(rgb.height()));
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            pages[i].getObjectHandle().replaceKey("/Thumb", thumb);
        }
        // QPDF reads objects from the input as they are needed, so outPath must not be the same
        // file as inPath.
        QPDFWriter writer(pdf, outPath.c_str());
        writer.setCompressStreams(true);
        writer.write();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Impossible d'écrire le fichier PDF ") + outPath + " (" + e.what() + ")");
    }
}

}  // namespace vesora::notes
