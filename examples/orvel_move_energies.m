function [nodeEnergy, edgeEnergy] = orvel_move_energies (nodePot, edgePot, edgeEnds)
  % ORVEL_MOVE_ENERGIES  Energy tables -log(p) of a model, made once per decode.
  %   [NODEENERGY, EDGEENERGY] = ORVEL_MOVE_ENERGIES (NODEPOT, EDGEPOT, EDGEENDS)
  %   refuses the models that orvel_move_model refuses, and returns
  %   EDGEENERGY as maxState x maxState x nEdges.
  edgePot = orvel_move_model (nodePot, edgePot, edgeEnds);
  nodeEnergy = orvel_energies (nodePot);
  edgeEnergy = orvel_energies (edgePot);
end
