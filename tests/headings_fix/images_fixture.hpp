/*
 * Builds the XML text of pictures and parses it into a document tree. Both drawing builders write
 * the given size twice, in their own wp:extent and, through graphic, in a:ext. What they return is
 * a bare w:drawing, so a caller wraps it in a run and a paragraph, adds A4_SECT where the page
 * width matters, and passes the body to drawing_doc.
 */
#pragma once
// Drawing markup for the picture tests: floating and inline pictures of a given size.
#include "tests/support/fixture.hpp"
#include "vlm_app/platform/xml.hpp"

#include <memory>
#include <string>

namespace vlm::test::hfix {

// Declares the drawing prefixes only; the markup below also uses w and r.
inline const std::string DRAWING_NS =
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";

// The sizes go in as they stand, in EMU, of which 914400 make an inch.
inline std::string graphic(const std::string& cx, const std::string& cy) {
    return "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
           "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
           cx + "\" cy=\"" + cy +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
           "</a:graphic>";
}

// A w:drawing holding a floating picture.
inline std::string anchor_drawing(const std::string& cx, const std::string& cy, int id = 1) {
    // Give each drawing of a document its own id, as wp:docPr ids should be unique; 2 also gives
    // the name "Picture 2".
    return "<w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
           "relativeHeight=\"251658240\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset>"
           "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
           "<wp:extent cx=\"" +
           cx + "\" cy=\"" + cy +
           "\"/><wp:effectExtent l=\"19050\" t=\"0\" r=\"9525\" b=\"0\"/><wp:wrapSquare wrapText=\"bothSides\"/>"
           "<wp:docPr id=\"" +
           std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
           "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>" +
           graphic(cx, cy) + "</wp:anchor></w:drawing>";
}

// A w:drawing holding an inline picture.
inline std::string inline_drawing(const std::string& cx, const std::string& cy, int id = 1) {
    // An inline picture sits in the line like a character, so it has no position or wrapping
    // elements.
    return "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx +
           "\" cy=\"" + cy + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" +
           std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
           "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>" +
           graphic(cx, cy) + "</wp:inline></w:drawing>";
}

// The A4 section of the examples: 11906 twips wide, margins of 1800 on both sides.
inline const std::string A4_SECT =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
    "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";

// With A4_SECT in the body the text is 11906 - 2 * 1800 = 8306 twips wide, or 8306 * 635 = 5274310
// EMU to compare with cx.
inline std::unique_ptr<xml::Element> drawing_doc(const std::string& body) {
    return xml::parse(test::document_xml(body, DRAWING_NS));
}

}  // namespace vlm::test::hfix
