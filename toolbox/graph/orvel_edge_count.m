function nEdges = orvel_edge_count (caller, edgeEnds, nNodes)
  % ORVEL_EDGE_COUNT  The edge list check the m-code makes, as the plug-ins make it.
  %   NEDGES = orvel_edge_count (CALLER, EDGEENDS, NNODES)
  %
  %   NEDGES is the rows of EDGEENDS. Like the plug-ins, an EDGEENDS of 2 rows
  %   and more than 2 columns is read as 2 edges, with the warning
  %   Orvel:<CALLER without orvel_>:edgeEndsTransposed (it is most likely an
  %   edge list passed transposed). EDGEENDS needs 2 columns (else
  %   Orvel:<...>:tooFewColumns) and end nodes in 1..NNODES (else
  %   Orvel:<...>:nodeOutOfRange, naming the entry). CALLER names the calling
  %   function in each message.
  %
  %   Example:
  %     nEdges = orvel_edge_count ('orvel_labeling_energy', int32 ([1 2; 2 3]), 3)
  %
  %   See also orvel_check_classes, orvel_check_model.
  id = ['Orvel:', regexprep(caller, '^orvel_', ''), ':'];
  [nEdges, nCols] = size (edgeEnds);
  if (nEdges == 2 && nCols > 2)
    warning ([id, 'edgeEndsTransposed'], ...
             ['%s: edgeEnds is 2 x %d: it is read as 2 edges, one per row, whose end nodes ', ...
              'are in columns 1 and 2; if it holds %d edges, one per column, pass it ', ...
              'transposed (nEdges x 2)'], caller, nCols, nCols);
  end
  if (nCols < 2 && nEdges > 0)
    error ([id, 'tooFewColumns'], '%s: edgeEnds has %d column; it needs 2 (nEdges x 2)', ...
           caller, nCols);
  end
  ends = double (edgeEnds(:, 1:min (2, nCols)));
  bad = find (ends < 1 | ends > nNodes | ends ~= fix (ends), 1);
  if (~isempty (bad))
    [e, k] = ind2sub (size (ends), bad);
    error ([id, 'nodeOutOfRange'], '%s: edgeEnds(%d, %d) is %g, outside 1..nNodes = 1..%d', ...
           caller, e, k, ends(bad), nNodes);
  end
end
