// A source page listed more than once: one page object in the assembled page
// tree, which qpdf reads as copies of the page that share its annotations,
// all turned as the last listing asked.
#pragma once

#include <vector>

#include <qpdf/QPDF.hh>

#include "records/records.hpp"

namespace sheafmill {

// Gives the page of every listing the rotation its own listing asks for:
// the page's rotation before the turns plus its own requested quarter turn.
// pages is the page list the document was assembled from; a document whose
// page count differs is left as it is.
void turn_repeated_listings(QPDF& qpdf, const std::vector<AssemblePageRef>& pages);

// Gives the page of every listing but the first annotations of its own:
// copies that name it as their page, each widget a new kid of the field its
// original belongs to. A widget that is its own field first becomes a field
// with one widget kid, which takes its place on the first listing's page; the
// field keeps its object id, by which form values still reach it.
void give_repeated_listings_own_annotations(QPDF& qpdf, const std::vector<AssemblePageRef>& pages);

}  // namespace sheafmill
