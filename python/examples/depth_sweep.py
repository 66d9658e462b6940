"""A sweep of depths through a focusing lens: the height and width of the beam at each depth from
Exec Z runs, the same from one Trace Z, and the field in the plane of the highest peak.

    PYTHONPATH=build/release/python /usr/bin/python3 python/examples/depth_sweep.py
"""
import matplotlib.pyplot as plt
import numpy as np
import velmaris

lens = velmaris.Parameters(half_angle=22)

# Exec Z at the depths of your choice: each run hands back its complex plane and its metrics.
depths = np.arange(2000, 3301, 50)
runs = [velmaris.exec_z(lens, z=z) for z in depths]
peak = np.array([run.metrics["peak_maximum"] for run in runs])
width = np.array([run.metrics["beam_width"] for run in runs])

# Trace Z: H depths from the transducer to the bottom of medium 2 in one pass, with progress.
trace = velmaris.trace_z(lens.replace(height_reso=300),
                         progress=lambda done, total, text: print(f"\r{text} {done}/{total}",
                                                                   end=""))
print()

focus = runs[int(np.argmax(peak))]
print(f"highest peak {peak.max():.1f} % at z = {focus.z} um, beam width "
      f"{focus.metrics['beam_width']:.1f} um")

fig, (axis, beam, plane) = plt.subplots(1, 3, figsize=(15, 4.5))
axis.plot(trace.z, [row["peak_maximum"] for row in trace.rows], label="trace_z")
axis.plot(depths, peak, "o", label="exec_z")
axis.set(xlabel="z [um]", ylabel="peak maximum [%]")
axis.legend()
twin = axis.twinx()
twin.plot(depths, width, "s", color="tab:red")
twin.set_ylabel("beam width [um]", color="tab:red")
beam.imshow(trace.image, aspect="auto", cmap="gray",
            extent=[trace.x[0], trace.x[-1], trace.z[-1], trace.z[0]])
beam.set(xlabel="x [um]", ylabel="z [um]", title="trace image")
plane.imshow(np.abs(focus.field), cmap="inferno",
             extent=[focus.x[0], focus.x[-1], focus.x[-1], focus.x[0]])
plane.set(xlabel="x [um]", ylabel="y [um]", title=f"|field| at z = {focus.z} um")
plt.tight_layout()
plt.show()
