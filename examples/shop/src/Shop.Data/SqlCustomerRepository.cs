using System;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.EntityFrameworkCore;
using Shop.Domain;

namespace Shop.Data
{
    public sealed class SqlCustomerRepository : Repository<Customer>
    {
        private readonly ShopDbContext _db;

        public SqlCustomerRepository(ShopDbContext db)
        {
            _db = db ?? throw new ArgumentNullException(nameof(db));
        }

        public override Task<Customer?> FindAsync(Guid id, CancellationToken cancellationToken = default) =>
            _db.Customers.FirstOrDefaultAsync(c => c.Id == id, cancellationToken);

        public override async Task SaveAsync(Customer entity, CancellationToken cancellationToken = default)
        {
            if (!await _db.Customers.AnyAsync(c => c.Id == entity.Id, cancellationToken))
            {
                _db.Customers.Add(entity);
            }

            await _db.SaveChangesAsync(cancellationToken);
        }
    }
}
