function e = orvel_demo_energy (m, labels)
  % ORVEL_DEMO_ENERGY  The energy of a labelling of the demo model M
  %   (orvel_demo_image): its node energies plus its Potts edge energies,
  %   lower is better. The one energy every stage of the demo reports.
  nEdges = size (m.edgeEnds, 1);
  e = orvel_compact_energy (m.nodeEnergy, m.edgeTable, ones (nEdges, 1, 'int32'), ones (nEdges, 1), ...
                            m.edgeEnds, double (labels(:)));
end
